Breeder
crt 0,3
trn 1
mov
jmp -3
