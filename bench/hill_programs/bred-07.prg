bred-07
crt 0,16
cmp #1,0
cmp #1,2
kll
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
set 10,#2
jmp -8
