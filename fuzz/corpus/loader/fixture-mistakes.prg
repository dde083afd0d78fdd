A very long program name
scn

 mov
MOV
mvo
xyz 1
set 13,1
set 1,#0
add 1, #2
set 1, -2 x
jmp $20
trn 2
rnd 3,1
cmp 1,2
jmp -20
crt 5,2
crt -30,0
mov 5
scn 4
jmp 3,4
set 1,300
kll
jmp
mov1
crt 0,2
