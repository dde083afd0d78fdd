bred-10
crt 0,5
add 2,#12
trn 1
kll
add 3,#5
jmp -5
