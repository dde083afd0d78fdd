bred-16
jmp 4
cmp #7,0
scn
cmp #2,2
kll
add #5,#9
crt -6,2
trn 0
jmp -8
