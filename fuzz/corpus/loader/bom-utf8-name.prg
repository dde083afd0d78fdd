Охотник длинный
scn
cmp 1,2
jmp 3
kll
trn 1
mov
jmp -6
