bred-02
scn
cmp #1,0
crt -2,9
cmp #1,2
kll
rnd 2,4
cmp #2,0
trn 1
cmp #2,1
trn 0
mov
jmp -11
