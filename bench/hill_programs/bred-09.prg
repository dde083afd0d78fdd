bred-09
scn
cmp #1,2
jmp 6
cmp #1,0
jmp 6
rnd 2,2
trn #2
jmp -7
kll
jmp -9
rnd 3,8
cmp #1,0
jmp 3
mov
jmp -14
crt -15,1
jmp -16
