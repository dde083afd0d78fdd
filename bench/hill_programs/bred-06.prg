bred-06
kll
trn 1
crt -2,1
jmp -2
