bred-12
kll
