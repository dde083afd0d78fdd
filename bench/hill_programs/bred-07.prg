bred-07
rnd 2,7
kll
crt -2,2
trn 0
scn
set 3,3
crt #2,-2
scn
cmp #1,1
mov
mov
jmp -11
