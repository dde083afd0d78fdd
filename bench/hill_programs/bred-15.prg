bred-15
crt 0,5
scn
cmp #1,2
kll
trn 1
jmp -5
