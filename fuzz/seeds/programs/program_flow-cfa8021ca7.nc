%
G0 X1.
M99
G0 X3.
%
