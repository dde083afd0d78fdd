bred-15
set 4,-4
trn 1
rnd 1,-110
cmp #1,2
kll
add 8,#1
crt -6,1
jmp -7
