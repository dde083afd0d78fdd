Улей
scn
cmp #1,0
crt 5,13
cmp #1,2
kll
trn 1
jmp -6
scn
cmp #1,2
kll
cmp #1,0
jmp 3
trn 1
jmp -6
mov
jmp -8
