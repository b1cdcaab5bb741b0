1:100/2
Vega Outpost BBS
VEG
G:\BBS1\VEG\
H
