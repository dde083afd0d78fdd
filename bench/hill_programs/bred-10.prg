bred-10
kll
trn 1
jmp -2
trn 1
