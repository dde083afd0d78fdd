bred-14
add 11,8
mov
rnd 11,3
crt -3,8
mov
kll
crt -6,5
crt 0,4
mov
scn
trn 1
jmp -11
