bred-01
crt 0,5
scn
cmp #1,2
kll
trn #3
jmp -5
