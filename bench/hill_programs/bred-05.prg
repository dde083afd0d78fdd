bred-05
kll
crt -1,6
cmp #1,25
scn
trn 0
jmp -5
crt -2,-1
jmp -5
crt -2,-1
set 2,#5
