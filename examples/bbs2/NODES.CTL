1:100/1
Sol Station BBS
SOL
G:\BBS2\SOL\
H
