## -*- texinfo -*-
## @deftypefn {} {[@var{Q}, @var{costs}] =} rotationSweep (@var{W}, @var{S}, @var{Q0})
## Placeholder.
## @end deftypefn
