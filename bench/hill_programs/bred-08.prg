bred-08
set 2,3
kll
crt -1,4
trn 1
scn
jmp -4
jmp -6
