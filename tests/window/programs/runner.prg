Runner
mov
trn 1
jmp -2
