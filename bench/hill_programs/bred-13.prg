bred-13
mov
scn
cmp #1,2
kll
cmp #1,3
trn 1
mov
jmp -6
