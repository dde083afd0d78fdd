Странник
rnd 2,3
cmp #2,0
trn 1
scn
cmp #1,2
kll
mov
jmp -7
