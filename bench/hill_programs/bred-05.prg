bred-05
crt 0,5
trn 1
kll
scn
kll
jmp -5
trn 0
kll
mov
