Ωmega ☺
mov
trn 0
jmp -2
