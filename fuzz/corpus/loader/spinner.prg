Вертушка
kll
trn 1
jmp -2
