xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx
crt -3,0
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt -2,1
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt -1,2
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt 0,3
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt 1,4
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt 2,5
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt 3,6
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt -3,7
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt -2,8
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt -1,9
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt 0,10
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt 1,0
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt 2,1
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt 3,2
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt -3,3
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt -2,4
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt -1,5
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt 0,6
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt 1,7
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt 2,8
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt 3,9
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt -3,10
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt -2,0
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt -1,1
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt 0,2
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt 1,3
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt 2,4
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt 3,5
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt -3,6
rnd 2,4
set #2,$10
add 2,0x1F
mov
crt -2,7
rnd 2,4
set #2,$10
add 2,0x1F
mov
