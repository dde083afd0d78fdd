bred-11
crt 0,11
kll
mov
set 1,2
rnd 9,86
set 5,#6
crt -6,5
mov
crt -3,#2
scn
trn 1
jmp -11
