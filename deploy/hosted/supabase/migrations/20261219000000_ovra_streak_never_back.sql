-- A write of the streak never takes the user's row back, whichever machine sends it and however
-- late: it is judged against the row as it stands when the write lands (an upsert's update locks
-- the row first, so two machines writing at once are judged one after the other). An earlier last
-- done keeps the row's streak and start date, the same day keeps the longer streak with its start
-- date, a later day takes the write; the longest streak is never lowered. A row with no last done
-- yet takes the write.
create function public.ovra_streak_never_back() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if old.last_completion_date is not null
     and (new.last_completion_date is null
          or new.last_completion_date < old.last_completion_date
          or (new.last_completion_date = old.last_completion_date
              and new.current_streak < old.current_streak)) then
    new.current_streak := old.current_streak;
    new.last_completion_date := old.last_completion_date;
    new.streak_start_date := old.streak_start_date;
  end if;
  new.longest_streak := greatest(old.longest_streak, new.longest_streak, new.current_streak);
  return new;
end;
$$;

create trigger user_streaks_never_back before update on public.user_streaks
  for each row execute function public.ovra_streak_never_back();
