%
G0 X1.;
(NOTE)
