bred-04
crt 0,1
trn 1
jmp -2
