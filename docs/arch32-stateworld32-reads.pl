#!/usr/bin/perl -i
# Merge aid (delete after the merge): rewrites reads of the world aliases that
# went away (Paused, MapLoaded, FallSpeed, Camera, Level...) into the accessor
# calls. Usage: perl -i docs/arch32-stateworld32-reads.pl FILES; then
# docs/arch32-stateworld32-writes.pl turns the simple writes into the setters;
# the compiler points at the rest (const accessors).
# Check its diff: it also rewrites a member declared `T Level;` or `T Camera;`
# and the word inside a string ("--- Vexlar Paused ---" needed undoing here).
use strict; use warnings;
my %reads = (
  Paused => 'World().paused', CollisionOn => 'World().collisionOn',
  SkipCollisionOnce => 'World().skipCollisionOnce', Wireframe => 'World().wireframe',
  MapLoaded => 'World().mapLoaded', CurrentMapName => 'World().currentMapName',
  WorldActive => 'World().worldActive',
  InWater => 'PlayerMotion().inWater', OnLadder => 'PlayerMotion().onLadder',
  PlayerLiquid => 'PlayerMotion().liquid', EyeLiquid => 'PlayerMotion().eyeLiquid',
  PlayerSize => 'PlayerMotion().size', FallSpeed => 'PlayerMotion().fallSpeed',
  Jumping => 'PlayerMotion().jumping',
  LoadingMessage => 'LoadingProgress().message', LoadingPercent => 'LoadingProgress().percent',
  WorldSize => 'LevelState().worldSize', ViewDistance => 'LevelState().viewDistance',
  CameraLeaf => 'CameraLeaf()', TessellationLevel => 'TessellationLevel()',
);
my $names = join('|', keys %reads);
while (<>) {
  my $line = $_;
  # member access and qualified names other than vx:: stay
  $line =~ s/(?<![\w.>:])(?<!::)(vx::)?\b($names)\b(?!\s*\()/($1 \/\/ '').$reads{$2}/ge;
  $line =~ s/(?<=[^\w.>:])vx::($names)\b(?!\s*\()/'vx::'.$reads{$1}/ge;
  for my $n ('Camera', 'Level') {
    my $free = $n eq 'Camera' ? 'FreeCamera()' : 'FreeLevel()';
    $line =~ s/(?<![\w.>:])(vx::)?\b$n\.reset\(\)/($1 \/\/ '').$free/ge;
    $line =~ s/(?<![\w.>:])(vx::)?\b$n\.get\(\)/($1 \/\/ '')."$n()"/ge;
    $line =~ s/(?<![\w.>:])(vx::)?\b$n(?=->)/($1 \/\/ '')."$n()"/ge;
    $line =~ s/(?<=[*!])(vx::)?\b$n\b(?![\w(])/($1 \/\/ '')."$n()"/ge;
    $line =~ s/(?<![\w.>:])(vx::)?\b$n\b(?=\s*(?:&&|\|\||\)|;|\?))/($1 \/\/ '')."$n()"/ge;
    $line =~ s/(?<=(?:&&|\|\|) )(vx::)?\b$n\b(?![\w(])/($1 \/\/ '')."$n()"/ge;
  }
  print $line;
}
