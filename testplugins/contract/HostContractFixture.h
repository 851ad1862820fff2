/* The host-contract fixture: its URI and its report (plain C, includable from tests). */
#pragma once

/* A stereo pass-through (y = x) that checks, in every run call, what an LV2 host promised it:
   no more frames than the maxBlockLength and no fewer than the minBlockLength announced at
   instantiation (it requires bounded block lengths), only between activate and deactivate,
   and only with every audio port connected. Bundle klanquist-contract.lv2, never installed. */
#define KQ_CONTRACT_URI "urn:klanquist:contract:thru"

/* When this environment variable names a file, every instance appends one line to it as it is
   cleaned up:
       maxBlockLength=M minBlockLength=m runs=R largest=L smallest=S violations=V
   followed by " first=<what>" when V > 0 (the first broken promise, in words). L and S are 0
   when R is 0. Nothing is written in run, so the report costs the measured calls nothing. */
#define KQ_CONTRACT_REPORT_VARIABLE "KLANQUIST_CONTRACT_REPORT"
