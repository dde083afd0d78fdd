Spinner
jmp 0
