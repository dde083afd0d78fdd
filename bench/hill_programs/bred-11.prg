bred-11
set 2,1
set 3,0
scn
cmp #1,2
kll
mov
add 3,1
cmp #3,#2
jmp 2
jmp -7
trn 1
add 2,1
jmp -11
add 11,2
