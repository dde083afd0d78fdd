bred-03
kll
crt -1,1
trn 0
cmp #3,#1
mov
rnd 3,23
mov
jmp -7
