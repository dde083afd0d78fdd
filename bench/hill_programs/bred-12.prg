bred-12
set #3,1
crt 7,#4
crt -1,0
scn
scn
kll
jmp -6
jmp -7
scn
scn
kll
jmp -11
