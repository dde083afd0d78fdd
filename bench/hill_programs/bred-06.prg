bred-06
scn
kll
crt -1,3
cmp #1,2
trn 0
crt -3,0
trn 1
jmp -7
