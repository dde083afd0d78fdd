bred-01
crt 0,7
add 12,1
kll
crt -3,4
mov
set 12,3
trn 0
jmp -7
