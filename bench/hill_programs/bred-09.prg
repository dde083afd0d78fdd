bred-09
crt 0,9
rnd 2,8
kll
trn 0
cmp #1,0
add 1,#2
mov
mov
scn
jmp -9
