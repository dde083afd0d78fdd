bred-13
trn 1
kll
crt -2,2
add 9,#2
jmp -4
