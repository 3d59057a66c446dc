%
O1000;
(ROUGH)
G0 X1.;
G1 Z1.;

M30 (END);
(A)(B);