z
crt 0,3 rest
mov
jmp -1
