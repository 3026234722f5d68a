## Times one basisSolve call against Octave's own vectorised sparse build of
## the same normal equations plus A\b, at the benchmark sizes; prints the
## median of several runs and the relative difference of the two solutions.
## Run: octave-cli --norc --eval "addpath('<build>/toolbox'); addpath('<repo>/bench'); run('<repo>/bench/basis/octaveBasisBench.m')"
## With a size argument in the variable `only` (index 1..4), one size alone;
## with `part` set to "basis" or "octave", only that side runs (for peak
## memory under /usr/bin/time -v).
sizes = [100 3 200; 500 5 300; 2000 10 100; 20000 5 200];
if (exist ("only", "var"))
  sizes = sizes(only, :);
endif
for s = 1:rows (sizes)
  P = sizes(s, 1); K = sizes(s, 2); F = sizes(s, 3);
  randn ("seed", 42);
  U = randn (F, P); V = randn (F, P); M = randn (K, F);
  S = zeros (F*K, K); R = zeros (2*F, 3);
  for f = 1:F
    L = randn (K); S((f-1)*K+(1:K), :) = M(:,f) * M(:,f)' + L * L' + eye (K);
    [Q, ~] = qr (randn (3)); R(f,:) = Q(1,:); R(F+f,:) = Q(2,:);
  endfor
  if (! exist ("part", "var"))
    part = "both";
  endif
  runs = 5;
  tm = zeros (runs, 1); to = zeros (runs, 1);
  for t = 1:runs
    if (! strcmp (part, "octave"))
      tic; x = basisSolve (U, V, M, S, R); tm(t) = toc;
    endif
    if (! strcmp (part, "basis"))
      tic; [A, b] = octaveBasisSystem (U, V, M, S, R); y = A \ b; to(t) = toc;
    endif
  endfor
  if (! strcmp (part, "both"))
    printf ("P=%d K=%d F=%d: %s %.2f ms\n", P, K, F, part, 1e3 * median (max (tm, to)));
    continue;
  endif
  printf ("P=%d K=%d F=%d n=%d: basisSolve %.2f ms, Octave sparse build + A\\b %.2f ms, rel. diff %.1e\n",
          P, K, F, numel (x), 1e3 * median (tm), 1e3 * median (to), norm (x - y) / norm (y));
endfor
