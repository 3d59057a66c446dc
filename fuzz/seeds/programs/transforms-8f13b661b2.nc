G0 X1.
G1 Z2.
