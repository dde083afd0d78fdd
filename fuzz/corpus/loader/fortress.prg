Крепость
kll
trn 1
crt -2,1
jmp -3
