bred-14
rnd 2,3
cmp #1,0
crt -2,6
trn 1
kll
cmp #1,2
kll
scn
jmp -7
