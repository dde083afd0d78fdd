bred-08
scn
cmp #1,2
jmp 5
cmp #1,0
jmp 5
trn 1
jmp -6
kll
jmp -8
mov
jmp -10
