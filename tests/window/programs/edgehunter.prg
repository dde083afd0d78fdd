Hunter
kll
mov
scn
cmp #1,3
trn 1
jmp -5
