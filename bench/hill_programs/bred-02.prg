bred-02
crt 0,11
jmp 6
set 12,#2
add 1,2
mov
add 11,-99
kll
crt -6,-4
jmp -5
rnd 12,4
rnd 2,#1
jmp -11
